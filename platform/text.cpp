// UTF-16 <-> UTF-32 (wchar_t) and UTF-16 <-> UTF-8.
#include "platform/text.h"

namespace platform {
namespace {

// U+FFFD stands in for whatever cannot be carried across: unpaired surrogates on the way to UTF-8,
// invalid UTF-8 input, and values past U+10FFFF.
constexpr char32_t kReplacement = 0xFFFD;
// A byte 0x80..0xFF of a file name that is not UTF-8 travels as the lone surrogate kEscapeBase + byte.
constexpr char32_t kEscapeBase = 0xDC00;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// Reads one code point from UTF-16 at `i`, advancing `i`. Unpaired surrogates come back alone.
char32_t NextFromUtf16(const char16_t* text, size_t length, size_t& i) {
    char32_t unit = text[i++];
    // A high surrogate pairs only when a low one follows inside length; for example D83D DE00
    // gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (IsHighSurrogate(unit) && i < length && IsLowSurrogate(text[i])) {
        char32_t low = text[i++];
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    return unit;
}

void AppendUtf16(std::u16string& out, char32_t point) {
    // Values below 0x10000, lone surrogates included, go out as a single unit.
    if (point < 0x10000) {
        out.push_back(static_cast<char16_t>(point));
    } else if (point <= 0x10FFFF) {
        // Example: 0x1F600 less 0x10000 is 0xF600, which splits into D800 + 0x3D = D83D and DC00 +
        // 0x200 = DE00.
        point -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(kReplacement));
    }
}

// There is no range check here; the callers in this file only pass values up to 0x10FFFF, which
// fit four bytes.
void AppendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        // Example: U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

// UTF-16 -> UTF-8. Unpaired surrogates become U+FFFD, except with unescapeBytes the escaped bytes
// U+DC80..U+DCFF, which become the byte they stand for (see DecodeUtf8).
std::string EncodeUtf8(const char16_t* text, size_t length, bool unescapeBytes) {
    std::string out;
    if (text == nullptr) return out;
    out.reserve(length);
    size_t i = 0;
    while (i < length) {
        const char32_t point = NextFromUtf16(text, length, i);
        // Only DC80..DCFF are turned back into bytes, since bytes below 0x80 are ASCII and are
        // never escaped; DC00..DC7F are replaced like any other lone surrogate.
        if (unescapeBytes && point >= kEscapeBase + 0x80 && point <= kEscapeBase + 0xFF) {
            out.push_back(static_cast<char>(point - kEscapeBase));
        } else {
            AppendUtf8(out, IsSurrogate(point) ? kReplacement : point);
        }
    }
    return out;
}

}  // namespace

size_t U16Length(const char16_t* text) {
    if (text == nullptr) return 0;
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

std::wstring ToWide(const char16_t* text, size_t length) {
    std::wstring out;
    if (text == nullptr) return out;
    out.reserve(length);
    size_t i = 0;
    while (i < length) out.push_back(static_cast<wchar_t>(NextFromUtf16(text, length, i)));
    return out;
}

std::wstring ToWide(const std::u16string& text) { return ToWide(text.data(), text.size()); }

std::u16string FromWide(const wchar_t* text, size_t length) {
    std::u16string out;
    if (text == nullptr) return out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const char32_t point = static_cast<char32_t>(text[i]);
        // Keeping lone surrogates as they are lets a string with an unpaired surrogate come back
        // from ToWide unchanged.
        if (IsSurrogate(point)) {
            out.push_back(static_cast<char16_t>(point));  // passes through as it came
        } else {
            AppendUtf16(out, point);
        }
    }
    return out;
}

std::u16string FromWide(const std::wstring& text) { return FromWide(text.data(), text.size()); }

std::string ToUtf8(const char16_t* text, size_t length) { return EncodeUtf8(text, length, false); }

std::string ToUtf8(const std::u16string& text) { return ToUtf8(text.data(), text.size()); }

namespace {

// UTF-8 -> UTF-16. An invalid sequence becomes U+FFFD, or with escapeBytes each of its bytes
// becomes the lone surrogate U+DC80..U+DCFF of its value, so that nothing is lost.
std::u16string DecodeUtf8(const char* text, size_t length, bool escapeBytes) {
    std::u16string out;
    if (text == nullptr) return out;
    out.reserve(length);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        size_t extra = 0;
        char32_t point = 0;
        char32_t minimum = 0;
        bool good = true;
        // C0 and C1 are left out because they could only start overlong two-byte forms; leads of
        // F5 and above would go past U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1; point = lead & 0x1F; minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2; point = lead & 0x0F; minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3; point = lead & 0x07; minimum = 0x10000;
        } else {
            good = false;
        }
        size_t taken = 1;
        for (; good && taken <= extra; ++taken) {
            // On a missing or non-continuation byte the loop breaks before ++taken, so taken
            // counts the lead and the good continuation bytes and leaves out the bad one.
            if (i + taken >= length || (bytes[i + taken] & 0xC0) != 0x80) {
                good = false;
                break;
            }
            point = (point << 6) | (bytes[i + taken] & 0x3F);
        }
        // Overlong forms fall below minimum (E0 80 80 decodes to 0, under 0x800), and encoded
        // surrogates such as ED A0 80 (D800) are refused as well.
        if (good && point >= minimum && point <= 0x10FFFF && !IsSurrogate(point)) {
            AppendUtf16(out, point);
            i += taken;
        } else if (escapeBytes) {
            // Only the lead byte is escaped and decoding resumes at the next byte, so each byte of
            // a bad sequence gets an escape of its own.
            out.push_back(static_cast<char16_t>(kEscapeBase + lead));
            ++i;
        } else {
            // Replace the lead and any continuation bytes that belonged to it.
            out.push_back(static_cast<char16_t>(kReplacement));
            // Example: E2 82 41 breaks at taken = 2, so E2 82 become one U+FFFD and 41 decodes as
            // 'A' on the next pass.
            i += good ? taken : (taken > 1 ? taken : 1);
        }
    }
    return out;
}

}  // namespace

std::u16string FromUtf8(const char* text, size_t length) { return DecodeUtf8(text, length, false); }

std::u16string FromUtf8(const std::string& text) { return FromUtf8(text.data(), text.size()); }

// Valid UTF-8 maps to real code points and every other byte maps to DC80..DCFF, so
// ToFileSystemName gives back the name's own bytes.
std::u16string FromFileSystemName(const char* bytes, size_t length) { return DecodeUtf8(bytes, length, true); }

std::u16string FromFileSystemName(const std::string& bytes) {
    return FromFileSystemName(bytes.data(), bytes.size());
}

// Going the other way, a lone DC80..DCFF in the UTF-16 name becomes a raw byte, and any other lone
// surrogate becomes U+FFFD.
std::string ToFileSystemName(const char16_t* text, size_t length) { return EncodeUtf8(text, length, true); }

}  // namespace platform
