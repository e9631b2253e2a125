#pragma once
// DES (FIPS 46-3) in ECB mode over texts whose characters count as their low byte.
// The round-key table is per module: calls must not overlap.
#include <array>
#include <cstdint>
#include <string>

using DesBlock = std::array<uint8_t, 8>;

void DesMakeSubKeys(const DesBlock& key);
DesBlock DesCryptBlock(int mode, const DesBlock& in); // mode 0 encipher, 1 decipher

std::wstring EncryptText(const std::wstring& text, const std::wstring& key);
std::wstring DecryptText(const std::wstring& text, const std::wstring& key);
std::wstring EncryptTextHex(const std::wstring& text, const std::wstring& key);
std::wstring DecryptTextHex(const std::wstring& hexText, const std::wstring& key);
uint32_t HexToByte(const std::wstring& hexText);
