// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/QtEngineDriver.h"

#include "host/agent/engine/AgentEngine.h"

#include <algorithm>
#include <climits>

namespace tw {

QtEngineDriver::QtEngineDriver(QObject *parent) : QObject(parent) {
    m_elapsed.start();
    m_timer.setSingleShot(true);
    // Frame times come from here; a coarse timer lets animations drift by several percent.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &QtEngineDriver::fire);
}

void QtEngineDriver::wake(Millis at) {
    const Millis delay = std::clamp<Millis>(at - now(), 0, INT_MAX);
    m_timer.start(static_cast<int>(delay));
}

void QtEngineDriver::fire() {
    if (m_engine)
        m_engine->runDue(now());
}

} // namespace tw
