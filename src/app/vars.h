#pragma once
// Build constants and the service keys supplied with the installation.
#include <string>

namespace orvane::vars {

inline const std::string APP_NAME = "Orvane";
inline const std::string APP_VERSION = ORVANE_VERSION;  // the build's version, the one the web services see

// Keys of the product's web service, the chat-completion service and the weather service.
// Read from the installation settings each time; empty when the installation has none.
std::string API_KEY();
std::string OPENROUTER_API_KEY();
std::string OPENWEATHERMAP_API_KEY();

}  // namespace orvane::vars
