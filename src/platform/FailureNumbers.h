// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The numbers a Failure carries, declared once. Two families: the small decimal numbers of the
// run-time and the table engine users know from message boxes ("Run-time error '53'"), and the
// character platform's 32-bit status codes, written in hex as their documentation lists them
// and stored as the negative numbers they read as. Plain C++ (no Qt) for the pure host
// libraries.

#include <cstdint>

namespace tw::FailureNumber {

// A 32-bit status code as the signed number a Failure carries.
constexpr std::int32_t statusCode(std::uint32_t code) {
    return static_cast<std::int32_t>(code);
}

// The run-time's numbers.
inline constexpr std::int32_t General = 5;                // invalid procedure call
inline constexpr std::int32_t TypeMismatch = 13;          // text where a number belongs
inline constexpr std::int32_t FileNotFound = 53;          // file not found
inline constexpr std::int32_t PathFileAccessError = 75;   // a file that exists but cannot be read
inline constexpr std::int32_t PathNotFound = 76;          // path not found
inline constexpr std::int32_t InvalidPropertyValue = 380; // a value a control does not take

// The table engine's numbers.
inline constexpr std::int32_t UpdateWithoutEdit = 3020; // Update without AddNew/Edit
inline constexpr std::int32_t NoCurrentRecord = 3021;   // no current record
inline constexpr std::int32_t DatabaseNotFound = 3024;  // table file missing
inline constexpr std::int32_t StoreFailure = 3049;      // storage engine failed
inline constexpr std::int32_t TableNotFound = 3078;     // table missing in file
inline constexpr std::int32_t FieldNotFound = 3265;     // field missing in table
inline constexpr std::int32_t NotATableFile = 3343;     // unrecognised file format

// The character platform's status codes. CommandRejected is the one the system tests.
inline constexpr std::int32_t CharacterLoadFailed = statusCode(0x80042000); // file unusable
inline constexpr std::int32_t CharacterNotLoaded = statusCode(0x80042001);  // no such ID
inline constexpr std::int32_t AnimationNotFound = statusCode(0x80042007);   // not in character
inline constexpr std::int32_t CommandRejected = statusCode(0x80042309);     // entry refused

// Why a character's request failed or was dropped.
inline constexpr std::int32_t CharacterHidden = statusCode(0x8004200A);       // hidden, cannot act
inline constexpr std::int32_t MoveWhileDragging = statusCode(0x80042010);     // the user drags it
inline constexpr std::int32_t WaitOnOwnRequest = statusCode(0x80042105);      // Wait on own queue
inline constexpr std::int32_t RemovedFromQueue = statusCode(0x80042108);      // character unloaded
inline constexpr std::int32_t StoppedByListeningKey = statusCode(0x8004210A); // user to speak
inline constexpr std::int32_t StoppedBySpokenInput = statusCode(0x8004210B);  // user spoke
inline constexpr std::int32_t StoppedByApplication = statusCode(0x8004210C);  // Stop called
inline constexpr std::int32_t InterruptedByHiding = statusCode(0x8004210D);   // user hid it

// Speech output.
inline constexpr std::int32_t LastStatementNotAlone = statusCode(0x8004210E); // "\Lst\" mixed
// No speech engine can be started ("class not registered", as scripts expect).
inline constexpr std::int32_t SpeechEngineUnavailable = statusCode(0x80040154);

} // namespace tw::FailureNumber
