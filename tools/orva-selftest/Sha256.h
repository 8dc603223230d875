// SHA-256 of bytes and of a file, by the system's own implementation
// (CNG, bcrypt.dll), as lower-case hexadecimal: the same text that
// certutil -hashfile and sha256sum print, so that a report names one build
// of the DLL beyond doubt.
#ifndef ORVA_SELFTEST_SHA256_H
#define ORVA_SELFTEST_SHA256_H

#include <string>

// False when the system gives no SHA-256.
bool sha256Hex(const std::string& bytes, std::string& hex);

// False with the system's error code in error when the file cannot be read
// or hashed.
bool fileSha256Hex(const std::string& path, std::string& hex, unsigned long& error);

#endif
