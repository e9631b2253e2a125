#pragma once
// DES (FIPS 46-3) in ECB mode over texts whose characters count as their low byte.
// Each call builds its own round keys, so any thread may call at any time.
#include <array>
#include <cstdint>
#include <string>

using DesBlock = std::array<uint8_t, 8>;

using DesSubKeys = std::array<uint64_t, 16>; // the 48-bit round keys

DesSubKeys DesMakeSubKeys(const DesBlock& key);
DesBlock DesCryptBlock(const DesSubKeys& keys, int mode, const DesBlock& in); // mode 0 encipher, 1 decipher

std::wstring EncryptText(const std::wstring& text, const std::wstring& key);
std::wstring DecryptText(const std::wstring& text, const std::wstring& key);
std::wstring EncryptTextHex(const std::wstring& text, const std::wstring& key);
std::wstring DecryptTextHex(const std::wstring& hexText, const std::wstring& key);
uint32_t HexToByte(const std::wstring& hexText);
