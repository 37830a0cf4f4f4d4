// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/sourcetext.h"

#include "lines/cp1251.h"
#include "lines/stopping.h"
#include "lines/utf8.h"

#include <algorithm>
#include <array>
#include <memory>
#include <uchardet/uchardet.h>

namespace {

constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view utf16LeMark = "\xFF\xFE";
constexpr std::string_view utf16BeMark = "\xFE\xFF";
constexpr char32_t replacement = 0xFFFD;

// KOI8-R's upper half (RFC 1489): box drawing, then the Cyrillic letters in the order of the
// Latin ones they sound like, so that a text with its eighth bit lost stays readable.
constexpr std::array<char16_t, 128> koi8rUpperHalf = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2580,
    0x2584, 0x2588, 0x258C, 0x2590, 0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,
    0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7, 0x2550, 0x2551, 0x2552, 0x0451,
    0x2553, 0x2554, 0x2555, 0x2556, 0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E,
    0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565, 0x2566, 0x2567, 0x2568, 0x2569,
    0x256A, 0x256B, 0x256C, 0x00A9, 0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,
    0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441,
    0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413, 0x0425, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
};

// How often a long decoding looks at its stop token: about every millisecond.
constexpr std::size_t stopLookEvery = std::size_t(1) << 20;

// Whether the bytes are UTF-8 throughout.
bool validUtf8(std::string_view bytes, const std::stop_token &stop)
{
    std::size_t nextLook = stopLookEvery;
    for (std::size_t i = 0; i < bytes.size();) {
        if (i >= nextLook) {
            stopIfAsked(stop);
            nextLook = i + stopLookEvery;
        }
        // ASCII, most of any text, needs no decoding.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const auto sequence = Utf8::decodeAt(bytes, i);
        if (!sequence)
            return false;
        i += sequence->length;
    }
    return true;
}

// Whether most characters beyond ASCII are well-formed UTF-8, judged by the first of them: a
// Windows-1251 or KOI8-R text is almost never, a UTF-8 text with a stray byte nearly wholly.
bool mostlyUtf8(std::string_view bytes)
{
    constexpr std::size_t enough = 64 * 1024;
    std::size_t wellFormed = 0;
    std::size_t stray = 0;
    for (std::size_t i = 0; i < bytes.size() && wellFormed + stray < enough;) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
        } else if (const auto sequence = Utf8::decodeAt(bytes, i)) {
            ++wellFormed;
            i += sequence->length;
        } else {
            ++stray;
            ++i;
        }
    }
    return stray == 0 || wellFormed > stray;
}

// The text, each byte that is not UTF-8 made U+FFFD, and the lines that hold such bytes.
std::string fromUtf8(std::string_view bytes, std::vector<NotUtf8Line> &notUtf8,
                     const std::stop_token &stop)
{
    if (validUtf8(bytes, stop))
        return std::string(bytes);
    std::string text;
    text.reserve(bytes.size());
    int line = 1;
    std::size_t nextLook = stopLookEvery;
    for (std::size_t i = 0; i < bytes.size();) {
        if (i >= nextLook) {
            stopIfAsked(stop);
            nextLook = i + stopLookEvery;
        }
        const char byte = bytes[i];
        // Lines counted as the formats split them: CR LF, a lone CR and a lone LF end one.
        if (byte == '\n' || (byte == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
            ++line;
        if (const auto sequence = Utf8::decodeAt(bytes, i)) {
            text.append(bytes.substr(i, sequence->length));
            i += sequence->length;
        } else {
            if (notUtf8.empty() || notUtf8.back().line != line)
                notUtf8.push_back({line, static_cast<unsigned char>(byte)});
            Utf8::append(text, replacement);
            ++i;
        }
    }
    return text;
}

// The UTF-8 form of each byte of a single-byte code page, worked out once: a large source is
// decoded a byte at a time.
struct SingleByteTable
{
    std::array<std::array<char, 3>, 256> bytes{};
    std::array<unsigned char, 256> lengths{};

    explicit SingleByteTable(SourceEncoding encoding)
    {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const char32_t c = byte < 0x80                         ? char32_t(byte)
                               : encoding == SourceEncoding::Koi8r ? koi8rUpperHalf[byte - 0x80]
                                                                   : Cp1251::toUnicode(byte);
            std::string utf8;
            Utf8::append(utf8, c);
            std::copy(utf8.begin(), utf8.end(), bytes[byte].begin());
            lengths[byte] = static_cast<unsigned char>(utf8.size());
        }
    }
};

const SingleByteTable &singleByteTable(SourceEncoding encoding)
{
    static const SingleByteTable koi8r(SourceEncoding::Koi8r);
    static const SingleByteTable cp1251(SourceEncoding::Cp1251);
    return encoding == SourceEncoding::Koi8r ? koi8r : cp1251;
}

std::string fromSingleBytes(std::string_view bytes, SourceEncoding encoding,
                            const std::stop_token &stop)
{
    std::string text;
    // Russian text takes about twice its bytes in UTF-8.
    text.reserve(bytes.size() * 2);
    for (std::size_t at = 0; at < bytes.size(); at += stopLookEvery) {
        stopIfAsked(stop);
        appendSingleBytes(text, bytes.substr(at, stopLookEvery), encoding);
    }
    return text;
}

std::string fromUtf16(std::string_view bytes, bool bigEndian, const std::stop_token &stop)
{
    std::string text;
    text.reserve(bytes.size());
    const auto unitAt = [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        if (i % stopLookEvery == 0)
            stopIfAsked(stop);
        const char16_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                Utf8::append(text, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        Utf8::append(text, unit >= 0xD800 && unit <= 0xDFFF ? replacement : char32_t(unit));
    }
    if (i < bytes.size())
        Utf8::append(text, replacement); // an odd byte at the end
    return text;
}

// Without a mark, text is mostly ASCII, whose high byte is zero: where the zeros fall tells
// the byte order.
bool looksBigEndian(std::string_view bytes)
{
    std::size_t zerosFirst = 0;
    std::size_t zerosSecond = 0;
    for (std::size_t i = 0; i + 1 < bytes.size() && i < 4096; i += 2) {
        zerosFirst += bytes[i] == '\0';
        zerosSecond += bytes[i + 1] == '\0';
    }
    return zerosFirst > zerosSecond;
}

// Windows-1251 and KOI8-R both place Russian letters in every byte above 0x80, so only the
// letters' frequencies tell them apart: that judgement is the detection library's. Whatever it
// does not call KOI8-R is read as Windows-1251, the base's own code page. The library reads some
// 2 MB a second, nearly a minute for a large export, while a few tens of thousands of letters
// settle the question: it is given the text from the start until that many have passed, however
// much plain ASCII comes first.
SourceEncoding cyrillicCodePageOf(std::string_view bytes, const std::stop_token &stop)
{
    constexpr std::size_t piece = 16 * 1024;
    constexpr std::size_t lettersEnough = 64 * 1024;
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(
        uchardet_new(), uchardet_delete);
    if (!detector)
        return SourceEncoding::Cp1251;
    std::size_t letters = 0;
    for (std::size_t at = 0; at < bytes.size() && letters < lettersEnough; at += piece) {
        stopIfAsked(stop);
        const std::string_view part = bytes.substr(at, piece);
        if (uchardet_handle_data(detector.get(), part.data(), part.size()) != 0)
            return SourceEncoding::Cp1251;
        for (const char byte : part)
            letters += (unsigned char)byte >= 0x80;
    }
    uchardet_data_end(detector.get());
    const std::string_view found = uchardet_get_charset(detector.get());
    return found == "KOI8-R" ? SourceEncoding::Koi8r : SourceEncoding::Cp1251;
}

} // namespace

const char *sourceEncodingName(SourceEncoding encoding)
{
    switch (encoding) {
    case SourceEncoding::Auto:
        return "auto";
    case SourceEncoding::Utf8:
        return "UTF-8";
    case SourceEncoding::Cp1251:
        return "Windows-1251";
    case SourceEncoding::Koi8r:
        return "KOI8-R";
    case SourceEncoding::Utf16:
        return "UTF-16";
    case SourceEncoding::Utf16Le:
        return "UTF-16LE";
    case SourceEncoding::Utf16Be:
        return "UTF-16BE";
    }
    return "";
}

SourceEncoding sourceEncodingOf(std::string_view bytes, SourceEncoding wanted,
                                const std::stop_token &stop)
{
    if (wanted == SourceEncoding::Auto) {
        if (bytes.starts_with(utf8Mark))
            return SourceEncoding::Utf8;
        if (bytes.starts_with(utf16LeMark))
            return SourceEncoding::Utf16Le;
        if (bytes.starts_with(utf16BeMark))
            return SourceEncoding::Utf16Be;
        if (mostlyUtf8(bytes))
            return SourceEncoding::Utf8;
        return cyrillicCodePageOf(bytes, stop);
    }
    if (wanted == SourceEncoding::Utf16)
        return bytes.starts_with(utf16LeMark)   ? SourceEncoding::Utf16Le
               : bytes.starts_with(utf16BeMark) ? SourceEncoding::Utf16Be
               : looksBigEndian(bytes)          ? SourceEncoding::Utf16Be
                                                : SourceEncoding::Utf16Le;
    return wanted;
}

void appendSingleBytes(std::string &text, std::string_view bytes, SourceEncoding encoding)
{
    const SingleByteTable &table = singleByteTable(encoding);
    // Decoded a piece at a time into a buffer of its own, whose room for three bytes a character
    // needs no check for each.
    constexpr std::size_t piece = 16 * 1024;
    std::array<char, 3 * piece> decoded;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        char *out = decoded.data();
        for (const char c : bytes.substr(at, piece)) {
            const auto byte = static_cast<unsigned char>(c);
            const std::array<char, 3> &utf8 = table.bytes[byte];
            out[0] = utf8[0];
            out[1] = utf8[1];
            out[2] = utf8[2];
            out += table.lengths[byte];
        }
        text.append(decoded.data(), std::size_t(out - decoded.data()));
    }
}

SourceText decodeSource(std::string_view bytes, SourceEncoding wanted, const std::stop_token &stop)
{
    const SourceEncoding encoding = sourceEncodingOf(bytes, wanted, stop);
    switch (encoding) {
    case SourceEncoding::Utf8: {
        if (bytes.starts_with(utf8Mark))
            bytes.remove_prefix(utf8Mark.size());
        SourceText text{{}, encoding, {}};
        text.text = fromUtf8(bytes, text.notUtf8, stop);
        return text;
    }
    case SourceEncoding::Utf16Le:
        if (bytes.starts_with(utf16LeMark))
            bytes.remove_prefix(utf16LeMark.size());
        return {fromUtf16(bytes, false, stop), encoding, {}};
    case SourceEncoding::Utf16Be:
        if (bytes.starts_with(utf16BeMark))
            bytes.remove_prefix(utf16BeMark.size());
        return {fromUtf16(bytes, true, stop), encoding, {}};
    case SourceEncoding::Cp1251:
    case SourceEncoding::Koi8r:
        return {fromSingleBytes(bytes, encoding, stop), encoding, {}};
    case SourceEncoding::Auto:
    case SourceEncoding::Utf16:
        break;
    }
    return {fromSingleBytes(bytes, SourceEncoding::Cp1251, stop), SourceEncoding::Cp1251, {}};
}
