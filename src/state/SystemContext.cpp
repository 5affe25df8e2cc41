// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/state/SystemContext.h"

#include <QRandomGenerator>
#include <utility>

namespace tw {

RandomDraw clockSeededDraw(Clock clock) {
    return [clock = std::move(clock)] {
        QRandomGenerator generator(static_cast<quint32>(clock().toMSecsSinceEpoch()));
        return generator.generateDouble();
    };
}

} // namespace tw
