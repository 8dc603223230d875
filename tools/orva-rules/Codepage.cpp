#include "Codepage.h"

#ifdef _WIN32
#  include <windows.h>
#else
#  include <cerrno>
#  include <iconv.h>
#endif

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The code pages whose bytes below 0x80 are ASCII in every position: UTF-8,
// the ANSI code pages of Windows (Thai, Japanese, Chinese, Korean and
// 1250 to 1258), US-ASCII, the ISO 8859 parts and GB 18030.
bool writesAsciiAsAscii(unsigned codepage)
{
    return codepage == kUtf8Codepage || codepage == 874 || codepage == 932 || codepage == 936 || codepage == 949 ||
           codepage == 950 || (codepage >= 1250 && codepage <= 1258) || codepage == 20127 ||
           (codepage >= 28591 && codepage <= 28599) ||
           codepage == 28603 || codepage == 28605 || codepage == 54936;
}

#ifdef _WIN32

// 0 to 3 stand for whatever the system's current code pages are, not for a
// code page of their own; the rule file's is always named.
bool isNamedCodepage(unsigned codepage)
{
    return codepage > CP_THREAD_ACP && codepage != CP_SYMBOL && IsValidCodePage(codepage);
}

bool toWide(const std::string& text, unsigned codepage, std::wstring& wide)
{
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(codepage, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (needed <= 0)
        return false;
    wide.assign(static_cast<size_t>(needed), L'\0');
    return MultiByteToWideChar(codepage, MB_ERR_INVALID_CHARS, text.data(), length, &wide[0], needed) == needed;
}

bool fromWide(const std::wstring& wide, unsigned codepage, std::string& out)
{
    const int length = static_cast<int>(wide.size());
    // UTF-8 takes no default character and refuses a lone surrogate rather
    // than writing U+FFFD for it; for the others a used default character
    // means a character without an exact form.
    const bool utf8 = codepage == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
    const int needed = WideCharToMultiByte(codepage, flags, wide.data(), length, nullptr, 0, nullptr, usedDefaultOut);
    if (needed <= 0 || usedDefault)
        return false;
    out.assign(static_cast<size_t>(needed), '\0');
    return WideCharToMultiByte(codepage, flags, wide.data(), length, &out[0], needed, nullptr, usedDefaultOut) ==
               needed &&
           !usedDefault;
}

#else

std::string iconvName(unsigned codepage)
{
    return codepage == kUtf8Codepage ? "UTF-8" : "CP" + std::to_string(codepage);
}

// Owns one conversion descriptor.
class Converter {
public:
    Converter(unsigned from, unsigned to) : m_cd(iconv_open(iconvName(to).c_str(), iconvName(from).c_str())) {}
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    bool convert(const std::string& text, std::string& out)
    {
        // A conversion that failed may have left a shift state behind.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::vector<char> input(text.begin(), text.end());
        char* in = input.data();
        size_t inLeft = input.size();
        out.clear();
        char buffer[4096];
        bool flushing = false; // all input taken: end a stateful encoding's last shift
        for (;;) {
            char* next = buffer;
            size_t outLeft = sizeof buffer;
            const size_t done = flushing ? iconv(m_cd, nullptr, nullptr, &next, &outLeft)
                                         : iconv(m_cd, &in, &inLeft, &next, &outLeft);
            out.append(buffer, static_cast<size_t>(next - buffer));
            if (done == static_cast<size_t>(-1)) {
                if (errno == E2BIG)
                    continue;
                return false; // EILSEQ or EINVAL: not valid text in the source code page
            }
            if (done > 0)
                return false; // converted to a look-alike
            if (flushing)
                return true;
            flushing = true;
        }
    }

private:
    iconv_t m_cd;
};

#endif

} // namespace

bool convertsAsIs(const std::string& text, unsigned from, unsigned to)
{
    return writesAsciiAsAscii(from) && writesAsciiAsAscii(to) &&
           std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

#ifdef _WIN32
bool wideToUtf8(const std::wstring& wide, std::string& out)
{
    out.clear();
    return wide.empty() || fromWide(wide, CP_UTF8, out);
}
#endif

bool convertCodepage(const std::string& text, unsigned from, unsigned to, std::string& out)
{
    if (convertsAsIs(text, from, to)) {
        out = text;
        return true;
    }
#ifdef _WIN32
    if (!isNamedCodepage(from) || !isNamedCodepage(to))
        return false;
    out.clear();
    if (text.empty())
        return true;
    std::wstring wide;
    return toWide(text, from, wide) && fromWide(wide, to, out);
#else
    // Opening a descriptor costs more than converting a short text: an
    // import converts hundreds of thousands of them, mostly in one pair of
    // code pages.
    thread_local std::unique_ptr<Converter> converter;
    thread_local unsigned converterFrom = 0, converterTo = 0;
    if (!converter || converterFrom != from || converterTo != to) {
        converter.reset(new Converter(from, to));
        converterFrom = from;
        converterTo = to;
    }
    return converter->valid() && converter->convert(text, out);
#endif
}
