#pragma once

#include "platform/time/clock.h"

// A clock that stands still at the instant a test sets.
class FakeClock : public platform::Clock {
public:
    explicit FakeClock(const QDateTime& now = QDateTime::currentDateTime()) : m_now(now) {}

    void set(const QDateTime& now) { m_now = now; }
    QDateTime now() const override { return m_now; }

private:
    QDateTime m_now;
};
