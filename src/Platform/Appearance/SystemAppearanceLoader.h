#pragma once

#include "Platform/Appearance/SystemAppearance.h"

#include <memory>

// Picks the desktop's appearance source once, at start-up: the settings
// portal on the session bus when there is one, else a desktop that tells
// nothing.
std::shared_ptr<SystemAppearance> createSystemAppearance();
