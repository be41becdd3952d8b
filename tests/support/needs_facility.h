#pragma once

#include <QtTest>

// A test that cannot run here because a facility it needs is missing (Xvfb,
// a small disk to fill, CUPS as root, poppler's and zbar's tools). On a
// developer's machine it is skipped with the reason; where every facility is
// expected (scripts/test sets KALMORA_REQUIRE_FACILITIES=1, as CI does), the
// same reason fails it, so that a skip never reads as a pass.
#define KALMORA_NEEDS(reason)                                                                      \
    do {                                                                                           \
        if (qEnvironmentVariableIntValue("KALMORA_REQUIRE_FACILITIES") != 0)                       \
            QFAIL(qPrintable(QStringLiteral("required facility missing: ") + (reason)));           \
        QSKIP(qPrintable(reason));                                                                 \
    } while (false)
