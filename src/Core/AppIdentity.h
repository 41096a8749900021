#pragma once

// The application's identifier: the keychain items' service, the .desktop
// file's basename, the session-bus name of the single instance and the
// autostart entry's file name.
namespace AppIdentity {
inline constexpr char applicationId[] = "org.zelto.Zelto";
inline constexpr char applicationName[] = "Zelto";
} // namespace AppIdentity
