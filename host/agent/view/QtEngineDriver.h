// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs the engine on the Qt event loop: its clock is a monotonic QElapsedTimer and its wake-ups
// are one single-shot precise timer, set to the engine's earliest deadline and calling runDue
// when it fires. While every character rests the engine has no deadline and the timer stays off.

#include "host/agent/engine/EngineServices.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace tw {

class AgentEngine;

class QtEngineDriver : public QObject, public EngineClock, public EngineScheduler {
    Q_OBJECT

public:
    explicit QtEngineDriver(QObject *parent = nullptr);

    // The engine to run; it is made after its services, so it is attached afterwards.
    void attach(AgentEngine *engine) { m_engine = engine; }

    Millis now() const override { return m_elapsed.elapsed(); }
    void wake(Millis at) override;

    // Whether a wake-up is pending (nothing is while the characters rest).
    bool isScheduled() const { return m_timer.isActive(); }

private:
    void fire();

    QElapsedTimer m_elapsed;
    QTimer m_timer;
    AgentEngine *m_engine = nullptr;
};

} // namespace tw
