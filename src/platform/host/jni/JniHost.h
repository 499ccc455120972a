#pragma once
// The host on a phone: the Java app around the game, reached over JNI.
//
// Every call is a static method of the host class, looked up once when the host is made (on
// the thread that loads the library, whose class loader knows the app's classes). Strings
// cross as UTF-16 both ways, so emoji and other characters outside the Basic Multilingual
// Plane arrive intact. A call from a thread the Java VM does not know attaches it (and the
// thread is detached when it ends); every local reference a call makes is released before it
// returns, so a game thread attached for its whole life does not fill its local table.
//
// The app answers "firebaseRequest" through the exported native callback, on any of its
// threads; the answer is handed to the game thread with the poster and delivered from there.
// The support page does not go through the app: it opens as a web address, the desktop
// host's setting.
#include "platform/host/HostBridge.h"
#include "platform/storage/GameThread.h"

#include <initializer_list>
#include <jni.h>
#include <memory>
#include <string>

namespace platform {

class JniHost : public HostBridge {
public:
    // The host class, as JNI names it.
    static constexpr const char* kHostClass = "games/corvalle/tilewright/JNIHelper";

    // Looks the class and its methods up now; what is missing is logged, and calls to it are
    // skipped (a string method then answers ""). The newest host made hears the callback.
    JniHost(JavaVM* vm, Poster poster);
    ~JniHost() override;
    JniHost(const JniHost&) = delete;
    JniHost& operator=(const JniHost&) = delete;

    void trackEvent(const std::string& name, const std::string& params) override;
    void rateApp() override;
    void shareApp() override;
    void moreApps() override;
    void contactSupport() override;
    std::string getCountryCode() override;
    void firebaseRequest(const std::string& kind, const std::string& value, const std::string& extra) override;

    // The body of the exported callback: converts the app's strings and hands the answer to
    // the game thread. An answer without a kind or a value is dropped.
    static void receiveResponse(JNIEnv* env, jstring kind, jstring value, jstring extra);

private:
    enum Method { kTrackEvent, kRateApp, kShareApp, kMoreApps, kGetCountryCode, kFirebaseRequest, kMethodCount };

    JNIEnv* attachedEnv();
    void callVoid(Method method, std::initializer_list<const std::string*> args);

    JavaVM* vm;
    Poster poster;
    jclass hostClass = nullptr;  // a global reference
    jmethodID methods[kMethodCount] = {};
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace platform
