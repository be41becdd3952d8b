#pragma once

#include <QString>

// Tests run as root in CI, and root reads and writes a file whatever its
// mode: a read-only kalmora.db or -shm would never stop them. This takes
// the calling thread's rights to override file modes away (the threads it
// starts later inherit that), so that modes count as they do for the
// shop's own user account. Call it first thing in initTestCase, before any
// database thread exists. Child processes get their rights back. An
// ordinary user has none of these rights already. False with a reason
// when the rights stay.
namespace FileRights {
bool dropOverride(QString* reason);
}
