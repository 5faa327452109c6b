// The record editor's screens together: frame and status line, user record screen, BBS details,
// search. Each has its own header; this one is for code that uses several.
#pragma once

#include "editor/bbs_screen.h"
#include "editor/frame.h"
#include "editor/record_screen.h"
#include "editor/search.h"
