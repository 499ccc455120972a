#include "platform/host/jni/JniHost.h"

#include "platform/base/Utf8.h"
#include "platform/host/DesktopHost.h"
#include "platform/host/Device.h"
#include "platform/storage/KeyValueStore.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <vector>

namespace platform {
namespace {

struct MethodEntry {
    const char* name;
    const char* descriptor;
};

// In the order of JniHost::Method.
constexpr MethodEntry kMethods[] = {
    {"trackEvent", "(Ljava/lang/String;Ljava/lang/String;)V"},
    {"rateApp", "()V"},
    {"shareApp", "()V"},
    {"moreApps", "()V"},
    {"getCountryCode", "()Ljava/lang/String;"},
    {"firebaseRequest", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"},
};

// The host that hears the app's answers; guarded because answers come on the app's threads.
std::mutex& listenerMutex() {
    static std::mutex m;
    return m;
}
JniHost*& listener() {
    static JniHost* host = nullptr;
    return host;
}

// Set on a thread this code attached, so the thread leaves the Java VM when it ends instead of
// staying listed there as a live thread.
struct Detacher {
    JavaVM* vm = nullptr;
    ~Detacher() {
        if (vm) vm->DetachCurrentThread();
    }
};
thread_local Detacher detacher;

// A Java exception left pending makes every later JNI call on the thread illegal: report it
// and clear it.
bool failed(JNIEnv* env, const char* what) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionDescribe();
    env->ExceptionClear();
    std::fprintf(stderr, "tessaly: warning: the host's %s failed\n", what);
    return true;
}

// Through UTF-16: NewStringUTF would read the text as the VM's modified UTF-8, in which a
// four-byte character is invalid.
jstring toJava(JNIEnv* env, const std::string& text) {
    const std::u16string units = utf8ToUtf16(text);
    const std::vector<jchar> chars(units.begin(), units.end());
    return env->NewString(chars.data(), jsize(chars.size()));
}

std::string fromJava(JNIEnv* env, jstring text) {
    if (!text) return {};
    const jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (!chars) {
        failed(env, "string copy");
        return {};
    }
    const std::u16string units(chars, chars + length);
    env->ReleaseStringChars(text, chars);
    return utf16ToUtf8(units.data(), units.size());
}

} // namespace

JniHost::JniHost(JavaVM* vm_, Poster poster_) : vm(vm_), poster(std::move(poster_)) {
    if (JNIEnv* env = attachedEnv()) {
        jclass found = env->FindClass(kHostClass);
        if (!found || failed(env, "class lookup")) {
            std::fprintf(stderr, "tessaly: warning: host class %s not found; host calls are skipped\n", kHostClass);
        } else {
            hostClass = static_cast<jclass>(env->NewGlobalRef(found));
            env->DeleteLocalRef(found);
            for (int m = 0; m < kMethodCount; ++m) {
                methods[m] = env->GetStaticMethodID(hostClass, kMethods[m].name, kMethods[m].descriptor);
                if (!methods[m] || failed(env, kMethods[m].name)) {
                    methods[m] = nullptr;
                    std::fprintf(stderr, "tessaly: warning: host method %s%s not found; calls to it are skipped\n",
                                 kMethods[m].name, kMethods[m].descriptor);
                }
            }
        }
    }
    std::lock_guard<std::mutex> lock(listenerMutex());
    listener() = this;
}

JniHost::~JniHost() {
    {
        std::lock_guard<std::mutex> lock(listenerMutex());
        if (listener() == this) listener() = nullptr;
    }
    // Not attaching for this: at the end of the process the VM may already be gone, and then
    // its references went with it.
    JNIEnv* env = nullptr;
    if (hostClass && vm && vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK)
        env->DeleteGlobalRef(hostClass);
}

JNIEnv* JniHost::attachedEnv() {
    if (!vm) return nullptr;
    JNIEnv* env = nullptr;
    const jint state = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (state == JNI_OK) return env;
    if (state == JNI_EDETACHED && vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) == JNI_OK) {
        detacher.vm = vm;
        return env;
    }
    std::fprintf(stderr, "tessaly: warning: this thread cannot join the Java VM; host call skipped\n");
    return nullptr;
}

void JniHost::callVoid(Method method, std::initializer_list<const std::string*> args) {
    if (!methods[method]) return;
    JNIEnv* env = attachedEnv();
    if (!env) return;
    jvalue values[3] = {};
    size_t made = 0;
    bool ready = true;
    for (const std::string* arg : args) {
        jstring s = toJava(env, *arg);
        if (!s) {
            ready = false;
            break;
        }
        values[made++].l = s;
    }
    if (ready) env->CallStaticVoidMethodA(hostClass, methods[method], values);
    failed(env, kMethods[method].name);
    for (size_t i = 0; i < made; ++i) env->DeleteLocalRef(values[i].l);
}

void JniHost::trackEvent(const std::string& name, const std::string& params) {
    callVoid(kTrackEvent, {&name, &params});
}
void JniHost::rateApp() { callVoid(kRateApp, {}); }
void JniHost::shareApp() { callVoid(kShareApp, {}); }
void JniHost::moreApps() { callVoid(kMoreApps, {}); }

void JniHost::contactSupport() {
    Device::openURL(KeyValueStore::getInstance().getStringForKey(DesktopHost::kSupportUrlKey,
                                                                 DesktopHost::kDefaultSupportUrl));
}

std::string JniHost::getCountryCode() {
    if (!methods[kGetCountryCode]) return {};
    JNIEnv* env = attachedEnv();
    if (!env) return {};
    jobject code = env->CallStaticObjectMethod(hostClass, methods[kGetCountryCode]);
    std::string text = failed(env, "getCountryCode") ? std::string() : fromJava(env, static_cast<jstring>(code));
    if (code) env->DeleteLocalRef(code);
    return text;
}

void JniHost::firebaseRequest(const std::string& kind, const std::string& value, const std::string& extra) {
    callVoid(kFirebaseRequest, {&kind, &value, &extra});
}

void JniHost::receiveResponse(JNIEnv* env, jstring kind, jstring value, jstring extra) {
    // A null value is the app saying nothing, not "": storing it would wipe the player's id.
    if (!kind || !value) {
        std::fprintf(stderr, "tessaly: warning: host answer without a %s dropped\n", kind ? "value" : "kind");
        return;
    }
    std::string k = fromJava(env, kind), v = fromJava(env, value), e = fromJava(env, extra);
    std::lock_guard<std::mutex> lock(listenerMutex());
    JniHost* host = listener();
    if (!host) return;
    // The host may be replaced before the task runs; then the answer is dropped.
    std::weak_ptr<bool> token = host->alive;
    host->poster([host, token, k = std::move(k), v = std::move(v), e = std::move(e)] {
        if (token.lock()) host->deliverResponse(k, v, e);
    });
}

} // namespace platform

extern "C" JNIEXPORT void JNICALL Java_games_corvalle_tilewright_JNIHelper_handleFirebaseResponse(
    JNIEnv* env, jclass, jstring kind, jstring value, jstring extra) {
    // Nothing may unwind into the Java VM.
    try {
        platform::JniHost::receiveResponse(env, kind, value, extra);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessaly: warning: host answer lost: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "tessaly: warning: host answer lost\n");
    }
}
