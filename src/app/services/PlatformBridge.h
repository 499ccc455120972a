#pragma once
// The game's calls to the app around it (analytics, rating, sharing, more apps, support,
// country, remote configuration) and the one callback through which the app answers.
//
// Every call goes to the installed platform::HostBridge (the desktop host unless another is
// installed), so a phone host can be added beside the desktop one without touching callers.
// All of these run on the game thread.
#include <functional>
#include <string>

// Analytics: an event name and parameters that are empty or a small JSON object.
void PCTrackEvent(const std::string& name, const std::string& params);
// Sends "rate_app" with {"triggered_by": what}, remembers that the player went to rate, and
// opens the rating page.
void PCRateApp(const std::string& triggeredBy);
void PCShare();
// Hands the text to the host's share sheet.
void PCShareText(const std::string& text);
void PCMoreApps();
// Whether rating and more apps lead anywhere here (their buttons are hidden when not).
bool PCHasAppPages();
void PCContactSupport();
std::string PCGetCountryCode();
// Starts a request to the remote configuration ("server" asks for the multiplayer address);
// the answer arrives later through handleFirebaseResponse.
void PCFirebaseRequest(const std::string& kind, const std::string& value, const std::string& extra);

// The host's answer: "userId" stores "player_id"; "copied" (a shared text went to the clipboard)
// says so in a toast; "server" hands the address to the multiplayer connection and posts
// "EVENT_MP_SERVER_FOUND"; anything else is ignored.
void handleFirebaseResponse(const std::string& kind, const std::string& value, const std::string& extra);

// Where a "server" answer's address goes: the multiplayer connection registers its
// setServerEndPoint here when it is created.
void PCSetServerEndPointReceiver(std::function<void(const std::string&)> receiver);

// Start-up: routes worker-thread completions (background writes, host answers) to the
// Director's frame, connects the host's answers to handleFirebaseResponse and starts the host.
void PCSetUpPlatformBridge();
