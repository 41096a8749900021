#pragma once

class QProcess;

// Ends a program a test started: its input closed first (the helpers that
// run until their input closes then end by themselves), then asked to
// terminate, killed when it has not within 5 s. Nothing for one that is
// not running.
void stopChild(QProcess& process);
