// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The system's one failure type: every operation that fails raises a Failure carrying a
// number and a description a person can read. Plain C++ (no Qt) so the pure host libraries
// (character files, engine) raise the same type the system catches.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tw {

class Failure : public std::runtime_error {
public:
    Failure(std::int32_t number, const std::string &description)
        : std::runtime_error(description), m_number(number) {}

    std::int32_t number() const noexcept { return m_number; }
    std::string description() const { return what(); }

private:
    std::int32_t m_number;
};

// Numbers the system and its hosts raise. CommandRejected is the one number the system tests;
// the record-store numbers follow the table engine users know, the rest are this program's.
namespace FailureNumber {
inline constexpr std::int32_t General = 5;                       // invalid procedure call
inline constexpr std::int32_t FileNotFound = 53;                 // file not found
inline constexpr std::int32_t PathNotFound = 76;                 // path not found
inline constexpr std::int32_t CommandRejected = -2147212535;     // command entry rejected
inline constexpr std::int32_t CharacterNotLoaded = -2147213311;  // no character under that ID
inline constexpr std::int32_t CharacterLoadFailed = -2147213312; // character file unusable
inline constexpr std::int32_t AnimationNotFound = -2147213305;   // animation not in character
inline constexpr std::int32_t NoCurrentRecord = 3021;            // no current record
inline constexpr std::int32_t DatabaseNotFound = 3024;           // table file missing
inline constexpr std::int32_t TableNotFound = 3078;              // table missing in file
inline constexpr std::int32_t FieldNotFound = 3265;              // field missing in table
inline constexpr std::int32_t NotATableFile = 3343;              // unrecognised file format
inline constexpr std::int32_t UpdateWithoutEdit = 3020;          // Update without AddNew/Edit
inline constexpr std::int32_t StoreFailure = 3049;               // storage engine failed
} // namespace FailureNumber

} // namespace tw
