#pragma once

#include "platform/clock.h"

// A clock that stands still at the instant a test sets; installed for its lifetime.
class FakeClock : public platform::Clock {
public:
    explicit FakeClock(const QDateTime& now = QDateTime());
    ~FakeClock() override;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void set(const QDateTime& now) { m_now = now; }
    QDateTime now() const override { return m_now; }

private:
    QDateTime m_now;
};
