#pragma once

// Every test waits for the event it needs, never for a time that a loaded
// machine can exceed: QTRY_* keep polling until their condition holds and
// give up only after eventWaitMs, six times the longest wait seen on a
// loaded machine, so that only a broken test reaches it (and a failing test
// still reports within the suite's time-out). This header is included first
// in every test source (tests/CMakeLists.txt), so QtTest's five-second
// defaults are replaced everywhere; a test whose point is a time limit names
// its own with the _WITH_TIMEOUT forms.
#include <QtTest/qtestcase.h>

namespace TestWaits {
inline constexpr int eventWaitMs = 30000;
}

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, TestWaits::eventWaitMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, TestWaits::eventWaitMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, TestWaits::eventWaitMs)
