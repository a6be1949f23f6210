// missing: wx/frame.h
#include <wx/frame.h>
