// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The system's one failure type: every operation that fails raises a Failure carrying a
// number and a description a person can read. Plain C++ (no Qt) so the pure host libraries
// (character files, engine) raise the same type the system catches.

#include "src/platform/FailureNumbers.h"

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

} // namespace tw
