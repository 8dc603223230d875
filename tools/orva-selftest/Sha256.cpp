#include "Sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

// An algorithm provider, closed with BCryptCloseAlgorithmProvider.
class AlgorithmProvider
{
public:
    AlgorithmProvider() = default;
    ~AlgorithmProvider()
    {
        if (m_handle)
            BCryptCloseAlgorithmProvider(m_handle, 0);
    }
    AlgorithmProvider(const AlgorithmProvider&) = delete;
    AlgorithmProvider& operator=(const AlgorithmProvider&) = delete;
    BCRYPT_ALG_HANDLE* receive() { return &m_handle; }
    BCRYPT_ALG_HANDLE get() const { return m_handle; }

private:
    BCRYPT_ALG_HANDLE m_handle = nullptr;
};

// A hash object, destroyed with BCryptDestroyHash.
class HashObject
{
public:
    HashObject() = default;
    ~HashObject()
    {
        if (m_handle)
            BCryptDestroyHash(m_handle);
    }
    HashObject(const HashObject&) = delete;
    HashObject& operator=(const HashObject&) = delete;
    BCRYPT_HASH_HANDLE* receive() { return &m_handle; }
    BCRYPT_HASH_HANDLE get() const { return m_handle; }

private:
    BCRYPT_HASH_HANDLE m_handle = nullptr;
};

bool succeeded(NTSTATUS status)
{
    return status >= 0;
}

std::string toHex(const unsigned char* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < count; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

} // namespace

bool sha256Hex(const std::string& bytes, std::string& hex)
{
    AlgorithmProvider provider;
    HashObject hash;
    unsigned char digest[32];
    // CNG takes a non-const buffer but does not write it.
    std::vector<unsigned char> input(bytes.begin(), bytes.end());
    if (!succeeded(BCryptOpenAlgorithmProvider(provider.receive(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !succeeded(BCryptCreateHash(provider.get(), hash.receive(), nullptr, 0, nullptr, 0, 0)) ||
        !succeeded(BCryptHashData(hash.get(), input.data(), static_cast<ULONG>(input.size()), 0)) ||
        !succeeded(BCryptFinishHash(hash.get(), digest, sizeof digest, 0)))
        return false;
    hex = toHex(digest, sizeof digest);
    return true;
}

bool fileSha256Hex(const std::string& path, std::string& hex, unsigned long& error)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    if (!file) {
        error = GetLastError();
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        error = ERROR_READ_FAULT;
        return false;
    }
    if (!sha256Hex(bytes, hex)) {
        error = ERROR_NOT_SUPPORTED;
        return false;
    }
    return true;
}
