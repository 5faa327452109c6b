// The record editor's screens: frame and status line, user record screen, BBS details, search.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app.h"
#include "bstring.h"
#include "screens/screens.h"

namespace kova {

// Frame and status line.
void displayscreen(App& app, const ScreenImage& imagedata);  // rows 1..24 only
void dispdate(App& app);
std::string suffix(unsigned d);
std::string IntToStr(long I);
inline constexpr std::array<std::string_view, 7> days = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                                         "Thursday", "Friday", "Saturday"};
inline constexpr std::array<std::string_view, 12> months = {"January", "February", "March",     "April",
                                                            "May",     "June",     "July",      "August",
                                                            "September", "October", "November", "December"};
void statusbar(App& app, std::string_view message);
std::string_view randomMessage(int x);  // the status text for a draw of 0..999
void randomstatus(App& app);
void editorhelp(App& app);

// User record screen (displayrecord itself is declared in shell.h).
void showuser(App& app, int field);
void gotofield(App& app, int field);
void edit(App& app, int field);

// BBS details screen.
void editbbsdetails(App& app);
void checkbbskeys(App& app);
void showbbsdetails(App& app);
void gotobbsfield(App& app, int field);
void changebbsdetails(App& app, int field);
void deletebbs(App& app);
// The BBS summary lines shared by both screens, from column 6 of rows 17 and 18.
void showbbssummary(App& app);

// Search.
void search(App& app, int field);
void find(App& app, int fieldtosearch, Str255 lookfor, bool& found);
void checkforesc(App& app, bool& exit);

}  // namespace kova
