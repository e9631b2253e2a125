#pragma once
// breveditor's zlib exports: files and IStreams in the zlib format (RFC 1950), level 9,
// fed and drained in blocks of 16534 bytes. Failures are shown in a message box here.
#include <windows.h>
#include <objidl.h>

#include <cstdint>
#include <functional>
#include <string>

constexpr uint32_t kZlibBlock = 16534;

using ByteReader = std::function<uint32_t(void* buffer, uint32_t size)>; // 0 at the end
using ByteWriter = std::function<void(const void* data, uint32_t size)>;

// Compresses `size` bytes read from `read` into `write`. Throws BrevError.
void ZlibCompress(const ByteReader& read, uint64_t size, const ByteWriter& write);
// Decompresses one zlib stream read from `read` into `write`. Throws BrevError.
void ZlibDecompress(const ByteReader& read, const ByteWriter& write);

ByteReader StreamReader(IStream* s);
ByteWriter StreamWriter(IStream* s);
