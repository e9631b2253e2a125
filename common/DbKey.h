#pragma once
#include <string>

// The key text of every keyed database of the suite (configuration, project, working
// and summary files), built at run time from the two build constants; never stored.
std::wstring DbKeyText();
