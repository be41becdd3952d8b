#pragma once

// The run state of the cloud synchronisation: no run yet, a run in
// progress, the outcome of the last run.
enum class SyncState { idle, syncing, success, error };
