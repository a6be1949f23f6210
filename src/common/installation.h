#pragma once
// Installation settings: values supplied with an installation rather than built into the
// program (service keys, keys of encrypted files, service hosts). They live in the file
// "installation.json" beside the program, a flat JSON object of texts; the environment
// variable ORVANE_INSTALLATION names another file. Read once, on first use.
#include <filesystem>
#include <string>

namespace orvane::installation {

// One installation setting: its name in the file and the value used when the file has none.
struct Key {
    const char* name;
    const char* fallback = "";
};

// Service keys (empty: the feature says it is not configured).
inline constexpr Key API_KEY{"API_KEY"};  // the product's web service
inline constexpr Key OPENROUTER_API_KEY{"OPENROUTER_API_KEY"};
inline constexpr Key OPENWEATHERMAP_API_KEY{"OPENWEATHERMAP_API_KEY"};
inline constexpr Key NASA_API_KEY{"NASA_API_KEY"};
// The IP-information service's access token (the lookup works without one, within its free allowance).
inline constexpr Key IPINFO_API_KEY{"IPINFO_API_KEY"};
// Where a missing speech library may be downloaded from, and the SHA-256 digest it must have.
inline constexpr Key NVDA_DLL_HOST{"NVDA_DLL_HOST"};
inline constexpr Key NVDA_DLL_SHA256{"NVDA_DLL_SHA256"};
// 12 hexadecimal digits: the key of scrambled sound-theme archives.
inline constexpr Key SOUND_THEME_KEY{"SOUND_THEME_KEY"};
// 64 hexadecimal digits: the key of the holiday cache (without it the user gets a key of their own).
inline constexpr Key HOLIDAYS_ENCRYPTION_KEY{"HOLIDAYS_ENCRYPTION_KEY"};
// A Fernet key (44 URL-safe base64 characters): the key of the diary and of the diary password
// file (without it the user gets a key of their own).
inline constexpr Key NOTES_ENCRYPTION_KEY{"NOTES_ENCRYPTION_KEY"};
// Hosts. The product's own services have no default; public services default to their real address.
inline constexpr Key WEB_SERVICE_URL{"WEB_SERVICE_URL"};
inline constexpr Key UPDATE_HOST{"UPDATE_HOST"};
inline constexpr Key SEARCH_ENGINE_URL{"SEARCH_ENGINE_URL", "https://www.google.com"};
inline constexpr Key PUBLIC_HOLIDAY_API_URL{"PUBLIC_HOLIDAY_API_URL", "https://date.nager.at"};
inline constexpr Key WEATHER_API_URL{"WEATHER_API_URL", "https://api.openweathermap.org"};
inline constexpr Key HOROSCOPE_API_URL{"HOROSCOPE_API_URL", "https://horoscope-app-api.vercel.app"};
inline constexpr Key NTFY_SERVER_URL{"NTFY_SERVER_URL", "https://ntfy.sh"};
inline constexpr Key IPINFO_API_URL{"IPINFO_API_URL", "https://ipinfo.io"};
inline constexpr Key DICTIONARY_API_URL{"DICTIONARY_API_URL", "https://api.dictionaryapi.dev"};
// The chat-completion service of the monthly mood summaries.
inline constexpr Key OPENROUTER_API_URL{"OPENROUTER_API_URL", "https://openrouter.ai"};
// NASA's public services; their published demonstration key stands in while the user has no key.
inline constexpr Key NASA_API_HOST{"NASA_API_HOST", "https://api.nasa.gov"};
inline constexpr Key NASA_IMAGES_HOST{"NASA_IMAGES_HOST", "https://images-api.nasa.gov"};
inline constexpr Key NASA_EXOPLANET_HOST{"NASA_EXOPLANET_HOST", "https://exoplanetarchive.ipac.caltech.edu"};
inline constexpr Key NASA_EONET_HOST{"NASA_EONET_HOST", "https://eonet.gsfc.nasa.gov"};
inline constexpr Key NASA_DEMO_KEY{"NASA_DEMO_KEY", "DEMO_KEY"};

// The setting's value, or its fallback when the file, or the setting, is missing.
std::string get(const Key& key);

// The value under `key`, or `fallback` when the file, or the key, is missing.
std::string get(const std::string& key, const std::string& fallback = "");

// Drops what was read, so the next get() reads the file again (tests).
void reload();

}  // namespace orvane::installation

namespace orvane::paths {

// The folder that holds the program's executable (absolute).
std::filesystem::path program_dir();

// Tests point the program folder elsewhere; an empty path restores the real one.
void override_program_dir(const std::filesystem::path& dir);

}  // namespace orvane::paths
