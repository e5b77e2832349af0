#pragma once
// The registry file: our stand-in for the class part of the system registry. An INI file
// whose sections are key paths below the classes root ("CLSID\{...}\InprocServer32") and
// whose entries are named values, "@" being a key's default value. A server library's
// DllRegisterServer writes its keys here with registerServer; CoCreateInstance reads it.
#include "platform/com/ComBase.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::com {

/// $KESTRUM_COM_REGISTRY when set, else kestrum/com-registry.ini in
/// userFolder("XDG_CONFIG_HOME", ".config"), beside the settings.
KESTRUM_COM_API std::string registryFilePath();

struct ServerRegistration {
    CLSID clsid = GUID_NULL;
    std::string description;               // "Noise Class"
    std::string modulePath;                // absolute path of the shared library
    std::string threadingModel = "Apartment";
    std::string progId;                    // "Hushcom.Noise.1" (may be empty)
    std::string versionIndependentProgId;  // "Hushcom.Noise" (may be empty)
    std::optional<GUID> typeLib;
};

/// Writes the class's keys (its CLSID key removed and recreated, the ProgIDs with CurVer).
/// S_OK, or SELFREG_E_CLASS when the file cannot be written.
KESTRUM_COM_API HRESULT registerServer(const ServerRegistration& server);
/// Removes the class's CLSID key with its subkeys and the two ProgID keys; S_OK also when
/// nothing was registered, SELFREG_E_CLASS when the file cannot be written.
KESTRUM_COM_API HRESULT unregisterServer(const CLSID& clsid, std::string_view progId,
                                         std::string_view versionIndependentProgId);

/// The type-library keys a server writes beside its classes: "TypeLib\{LIBID}\<version>" with
/// the help string, and its "0\linux64" subkey naming the library that holds the definitions.
KESTRUM_COM_API HRESULT registerTypeLib(const GUID& libid, std::string_view version, std::string_view helpString,
                                        std::string_view modulePath);
/// Removes one version of a type library (the LIBID key too when no version is left).
KESTRUM_COM_API HRESULT unregisterTypeLib(const GUID& libid, std::string_view version);

/// A named value ("@" for the default) of a key; nullopt when the key or value is absent.
KESTRUM_COM_API std::optional<std::string> registryValue(std::string_view keyPath, std::string_view name = "@");
/// The shared library registered for a class (CLSID\{...}\InprocServer32).
KESTRUM_COM_API std::optional<std::string> inprocServerPath(const CLSID& clsid);

/// Absolute path of the shared library (or program) that holds `addressInModule`; a server
/// passes one of its own functions to learn the path it registers.
KESTRUM_COM_API std::string modulePathOf(const void* addressInModule);

}  // namespace platform::com
