/*
 * Forwards each key request to the installation settings under the matching identifier and keeps
 * no copy of its own.
 */
#include "app/vars.h"

#include "common/installation.h"

namespace orvane::vars {

std::string API_KEY() { return installation::get(installation::API_KEY); }
std::string OPENROUTER_API_KEY() { return installation::get(installation::OPENROUTER_API_KEY); }
std::string OPENWEATHERMAP_API_KEY() { return installation::get(installation::OPENWEATHERMAP_API_KEY); }

}  // namespace orvane::vars
