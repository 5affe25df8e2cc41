// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Bounds-checked little-endian reading and writing of character-file structures. Every read
// checks the bytes it needs first, and every list count is checked against the bytes left
// before anything is allocated for it, so no input can make the reader read past its data or
// allocate more than the data could hold.

#include "host/agent/acs/AcsCharacter.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tw {

// What is wrong with the data, in words; the file's reader adds the file's name.
class AcsFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AcsByteReader {
public:
    // `what` names the data in messages ("the animation index"); `base` is its file offset.
    AcsByteReader(std::span<const std::uint8_t> data, std::string what, std::uint64_t base = 0);

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    AcsGuid guid();
    std::string string(); // STRING: u32 count, UTF-16LE units, a 0 terminator when non-empty
    std::span<const std::uint8_t> bytes(std::size_t count);
    void skip(std::size_t count) { (void)bytes(count); }

    // Fails unless `count` items of at least `itemSize` bytes each fit in what is left.
    void checkCount(std::uint64_t count, std::size_t itemSize, const char *items) const;

    std::size_t position() const { return m_pos; }
    std::size_t remaining() const { return m_data.size() - m_pos; }
    const std::string &what() const { return m_what; }
    [[noreturn]] void fail(const std::string &problem) const;

private:
    void need(std::size_t count, const char *field) const;

    std::span<const std::uint8_t> m_data;
    std::string m_what;
    std::uint64_t m_base;
    std::size_t m_pos = 0;
};

class AcsByteWriter {
public:
    void u8(std::uint8_t v) { m_bytes.push_back(v); }
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void guid(const AcsGuid &g);
    void string(const std::string &utf8);
    void bytes(std::span<const std::uint8_t> data);
    void patchU32(std::size_t at, std::uint32_t v);

    std::size_t size() const { return m_bytes.size(); }
    std::vector<std::uint8_t> &data() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

} // namespace tw
