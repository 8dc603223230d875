/*
 * Computes SHA-256 through Windows CNG and gives it as lower-case hex. fileSha256Hex reads the
 * whole file into memory and passes it to sha256Hex, which runs the CNG steps in their fixed
 * order: provider, hash, data, finish. CngObject holds each handle so that every way out releases
 * what was opened.
 */
#include "Sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

// A CNG object (an algorithm provider or a hash), released by Release.
template <class Release>
class CngObject
{
public:
    CngObject() = default;
    ~CngObject()
    {
        // The handle stays null until a CNG call fills it, so an object whose call failed or was
        // never reached releases nothing.
        if (m_handle)
            Release()(m_handle);
    }
    CngObject(const CngObject&) = delete;
    CngObject& operator=(const CngObject&) = delete;
    void** receive() { return &m_handle; }
    void* get() const { return m_handle; }

private:
    void* m_handle = nullptr;
};

struct CloseProvider {
    void operator()(BCRYPT_ALG_HANDLE provider) const { BCryptCloseAlgorithmProvider(provider, 0); }
};
struct DestroyHash {
    void operator()(BCRYPT_HASH_HANDLE hash) const { BCryptDestroyHash(hash); }
};

bool succeeded(NTSTATUS status)
{
    // NTSTATUS is signed and its error codes have the top bit set, so they are negative; 0 and the
    // informational codes pass.
    return status >= 0;
}

std::string toHex(const unsigned char* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < count; ++i) {
        // The high half of the byte comes first: 0xaf gives 'a' and then 'f', so 32 bytes make 64
        // characters.
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

} // namespace

bool sha256Hex(const std::string& bytes, std::string& hex)
{
    CngObject<CloseProvider> provider;
    // Declared after provider so that it is destroyed first: the hash goes before the provider it
    // came from.
    CngObject<DestroyHash> hash;
    unsigned char digest[32];
    // CNG takes a non-const buffer but does not write it.
    std::vector<unsigned char> input(bytes.begin(), bytes.end());
    // The chain stops at the first call that fails, so no later step gets a handle that was not
    // made, and hex is left untouched.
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
        // sha256Hex gives no error code of its own, so one fixed code stands for any CNG failure.
        error = ERROR_NOT_SUPPORTED;
        return false;
    }
    return true;
}
