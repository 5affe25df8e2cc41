// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "src/platform/Failure.h"

#include <string>

namespace tw {

// A character file that cannot be used. The description names the file and the problem; the
// parts stay available for tools that print them their own way.
class AcsFailure : public Failure {
public:
    AcsFailure(std::string file, std::string reason)
        : Failure(FailureNumber::CharacterLoadFailed,
                  "The character file " + file + " cannot be used: " + reason + "."),
          m_file(std::move(file)), m_reason(std::move(reason)) {}

    const std::string &file() const noexcept { return m_file; }
    const std::string &reason() const noexcept { return m_reason; }

private:
    std::string m_file;
    std::string m_reason;
};

} // namespace tw
