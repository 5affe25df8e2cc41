// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/acs/AcsBytes.h"

#include "host/agent/acs/AcsText.h"

#include <limits>

namespace tw {

// Reads and writes the little-endian integers, GUIDs, counted texts and raw byte runs of a
// character file. Each read checks the bytes left before the position moves, and a shortage ends
// in fail(), which throws with the name of the data in front. The writer appends to one growing
// buffer, apart from patching a value already written, and mirrors the reader's layouts so that
// its output can be read back.
AcsByteReader::AcsByteReader(std::span<const std::uint8_t> data, std::string what,
                             std::uint64_t base)
    : m_data(data), m_what(std::move(what)), m_base(base) {}

void AcsByteReader::fail(const std::string &problem) const {
    throw AcsFormatError(m_what + " " + problem);
}

// Compares against what is left instead of adding to the position, so a huge count cannot wrap
// around. The base turns the reported offset into one within the file.
void AcsByteReader::need(std::size_t count, const char *field) const {
    if (count > remaining())
        fail("is cut short: its " + std::string(field) + " at offset " +
             std::to_string(m_base + m_pos) + " needs " + std::to_string(count) +
             " bytes but only " + std::to_string(remaining()) + " are left");
}

// Divides the bytes left because multiplying count by size could overflow: with 10 bytes left and
// 4-byte items, 2 pass and 3 fail. An item size of 0 is taken as 1 to avoid dividing by zero.
void AcsByteReader::checkCount(std::uint64_t count, std::size_t itemSize, const char *items) const {
    if (count > remaining() / std::max<std::size_t>(itemSize, 1))
        fail("claims " + std::to_string(count) + " " + items + ", more than its " +
             std::to_string(remaining()) + " remaining bytes can hold");
}

std::uint8_t AcsByteReader::u8() {
    need(1, "byte");
    return m_data[m_pos++];
}

std::uint16_t AcsByteReader::u16() {
    need(2, "16-bit value");
    const auto v = static_cast<std::uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
    m_pos += 2;
    return v;
}

std::uint32_t AcsByteReader::u32() {
    need(4, "32-bit value");
    const std::uint32_t v = std::uint32_t(m_data[m_pos]) | (std::uint32_t(m_data[m_pos + 1]) << 8) |
                            (std::uint32_t(m_data[m_pos + 2]) << 16) |
                            (std::uint32_t(m_data[m_pos + 3]) << 24);
    m_pos += 4;
    return v;
}

AcsGuid AcsByteReader::guid() {
    need(16, "GUID");
    AcsGuid g;
    g.data1 = u32();
    g.data2 = u16();
    g.data3 = u16();
    for (std::uint8_t &b : g.data4)
        b = u8();
    return g;
}

std::string AcsByteReader::string() {
    const std::uint32_t units = u32();
    if (units == 0)
        return {};
    // The units and their terminator take 2 * units + 2 bytes, so 8 bytes left allow at most 3
    // units. The first test keeps remaining() - 2 from wrapping, and both come before the text is
    // allocated.
    if (remaining() < 2 || units > (remaining() - 2) / 2)
        fail("has a text of " + std::to_string(units) + " characters at offset " +
             std::to_string(m_base + m_pos - 4) + " that runs past its end");
    std::u16string text(units, u'\0');
    for (char16_t &c : text)
        c = static_cast<char16_t>(u16());
    if (u16() != 0)
        fail("has a text without its terminating zero at offset " +
             std::to_string(m_base + m_pos - 2));
    return AcsText::utf16ToUtf8(text);
}

// The result is a view into the reader's data, not a copy, so it must not outlive that buffer.
std::span<const std::uint8_t> AcsByteReader::bytes(std::size_t count) {
    need(count, "data");
    auto out = m_data.subspan(m_pos, count);
    m_pos += count;
    return out;
}

void AcsByteWriter::u16(std::uint16_t v) {
    m_bytes.push_back(static_cast<std::uint8_t>(v));
    m_bytes.push_back(static_cast<std::uint8_t>(v >> 8));
}

void AcsByteWriter::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Overwrites four bytes that were written earlier; at() throws if they reach past the end, since
// this never grows the buffer.
void AcsByteWriter::patchU32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        m_bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}

void AcsByteWriter::guid(const AcsGuid &g) {
    u32(g.data1);
    u16(g.data2);
    u16(g.data3);
    bytes(g.data4);
}

void AcsByteWriter::string(const std::string &utf8) {
    const std::u16string text = AcsText::utf8ToUtf16(utf8);
    if (text.size() > std::numeric_limits<std::uint32_t>::max() / 2)
        throw std::length_error("text too long for a character file");
    // The count is in UTF-16 units, so a surrogate pair counts as two. An empty text is the zero
    // count alone, which is where the reader stops too.
    u32(static_cast<std::uint32_t>(text.size()));
    if (text.empty())
        return;
    for (char16_t c : text)
        u16(static_cast<std::uint16_t>(c));
    u16(0);
}

void AcsByteWriter::bytes(std::span<const std::uint8_t> data) {
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
}

} // namespace tw
