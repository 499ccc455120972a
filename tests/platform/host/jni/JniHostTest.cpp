// The phone host against a real Java VM: the test host class in java/ stands in for the app.
// The VM runs with checked JNI, so a missing exception check or a bad reference aborts the
// program, and every test fails if checked JNI printed a warning.
#include "app/services/PlatformBridge.h"
#include "platform/host/HostBridge.h"
#include "platform/host/jni/JniHost.h"
#include "platform/scene/Director.h"
#include "platform/scene/EventDispatcher.h"
#include "platform/storage/KeyValueStore.h"

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <jvmti.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The game's library is linked into this program rather than loaded from a file: the Java VM
// finds it as a built-in library through this entry when the host class calls
// System.loadLibrary("tessaly_jni"), and it runs the library's own JNI_OnLoad.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* reserved);
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad_tessaly_jni(JavaVM* vm, void* reserved) {
    const jint version = JNI_OnLoad(vm, reserved);
    return version > JNI_VERSION_1_8 ? version : JNI_VERSION_1_8;  // a built-in library must say 1.8 or later
}

// Built with the leak checker, the program would report what the Java VM keeps until the
// process ends by design; only the game's own allocations are of interest.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjvm.so\nleak:libjli.so\nleak:libjava.so\n"; }

namespace {

std::mutex outputMutex;
std::string vmOutput;  // everything the VM printed itself (checked JNI's warnings among it)

jint JNICALL keepOutput(FILE* stream, const char* format, va_list args) {
    char line[2048];
    const int n = std::vsnprintf(line, sizeof line, format, args);
    std::fputs(line, stream);
    std::lock_guard<std::mutex> lock(outputMutex);
    vmOutput += line;
    return n;
}

std::string outputSince(size_t from) {
    std::lock_guard<std::mutex> lock(outputMutex);
    return vmOutput.substr(std::min(from, vmOutput.size()));
}
size_t outputSize() {
    std::lock_guard<std::mutex> lock(outputMutex);
    return vmOutput.size();
}

// One VM for the program (a process can make only one), made on the test thread, which plays
// the game thread: attached from then on, so its local references live until it ends.
struct Vm {
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    jvmtiEnv* tools = nullptr;
    jclass helper = nullptr;
};

Vm& javaVm() {
    static Vm made = [] {
        Vm v;
        std::string classPath = std::string("-Djava.class.path=") + TESSALY_JAVA_CLASSES;
        JavaVMOption options[] = {
            {const_cast<char*>(classPath.c_str()), nullptr},
            {const_cast<char*>("-Xcheck:jni"), nullptr},
            {const_cast<char*>("-Xmx64m"), nullptr},
            {const_cast<char*>("-XX:+UseSerialGC"), nullptr},
            {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&keepOutput)},
        };
        JavaVMInitArgs args {};
        args.version = JNI_VERSION_10;
        args.nOptions = jint(sizeof options / sizeof options[0]);
        args.options = options;
        if (JNI_CreateJavaVM(&v.vm, reinterpret_cast<void**>(&v.env), &args) != JNI_OK) return v;
        if (v.vm->GetEnv(reinterpret_cast<void**>(&v.tools), JVMTI_VERSION_1_2) == JNI_OK) {
            jvmtiCapabilities wanted {};
            wanted.can_tag_objects = 1;  // needed to walk the roots
            if (v.tools->AddCapabilities(&wanted) != JVMTI_ERROR_NONE) v.tools = nullptr;
        }
        jclass local = v.env->FindClass(platform::JniHost::kHostClass);
        if (local) {
            v.helper = static_cast<jclass>(v.env->NewGlobalRef(local));
            v.env->DeleteLocalRef(local);
        }
        return v;
    }();
    return made;
}

jint JNICALL countLocalRoot(jvmtiHeapReferenceKind kind, const jvmtiHeapReferenceInfo*, jlong, jlong, jlong,
                            jlong*, jlong*, jint, void* count) {
    if (kind == JVMTI_HEAP_REFERENCE_JNI_LOCAL) ++*static_cast<long*>(count);
    return 0;  // roots only: do not follow them into the heap
}

// Live JNI local references of every thread, as the VM's own root walk sees them.
long localReferences() {
    jvmtiHeapCallbacks callbacks {};
    callbacks.heap_reference_callback = countLocalRoot;
    long count = 0;
    if (javaVm().tools->FollowReferences(0, nullptr, nullptr, &callbacks, &count) != JVMTI_ERROR_NONE) return -1;
    return count;
}

// A Java string made here, not by the code under test.
jstring javaString(JNIEnv* env, const std::optional<std::u16string>& text) {
    if (!text) return nullptr;
    std::vector<jchar> units(text->begin(), text->end());
    return env->NewString(units.data(), jsize(units.size()));
}

std::u16string units(JNIEnv* env, jstring s) {
    const jchar* chars = env->GetStringChars(s, nullptr);
    std::u16string out(chars, chars + env->GetStringLength(s));
    env->ReleaseStringChars(s, chars);
    return out;
}

using Text = std::optional<std::u16string>;

struct JavaHostTest : ::testing::Test {
    JNIEnv* env = nullptr;
    jclass helper = nullptr;
    size_t outputAtStart = 0;
    std::vector<std::string> endPoints;
    std::vector<std::thread::id> endPointThreads;
    std::vector<std::string> notifications;
    platform::EventListenerCustom* listener = nullptr;
    platform::KeyValueStore& store = platform::KeyValueStore::getInstance();

    void SetUp() override {
        Vm& vm = javaVm();
        ASSERT_TRUE(vm.env && vm.helper) << "no Java VM with the test host class";
        ASSERT_TRUE(vm.tools) << "no JVMTI";
        env = vm.env;
        helper = vm.helper;
        outputAtStart = outputSize();
        // The first call initialises the class, which loads the library as the app does.
        callJava("reset", "()V");
        ASSERT_NE(dynamic_cast<platform::JniHost*>(&platform::HostBridge::getInstance()), nullptr)
            << "loading the library installs the Java host";
        PCSetUpPlatformBridge();
        PCSetServerEndPointReceiver([this](const std::string& address) {
            endPoints.push_back(address);
            endPointThreads.push_back(std::this_thread::get_id());
        });
        listener = platform::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
            "custom_event", [this](platform::EventCustom& e) { notifications.push_back(e.getPayload()); });
    }

    void TearDown() override {
        if (listener) platform::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
        PCSetServerEndPointReceiver(nullptr);
        EXPECT_EQ(outputSince(outputAtStart).find("WARNING"), std::string::npos) << outputSince(outputAtStart);
    }

    void callJava(const char* name, const char* signature, std::initializer_list<jvalue> args = {}) {
        jmethodID method = env->GetStaticMethodID(helper, name, signature);
        ASSERT_NE(method, nullptr) << name;
        std::vector<jvalue> values(args);
        env->CallStaticVoidMethodA(helper, method, values.data());
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
            env->ExceptionClear();
            ADD_FAILURE() << "the test host's " << name << " threw";
        }
    }

    // Calls a test-host method whose arguments are all strings (null where empty).
    void callWithStrings(const char* name, std::vector<Text> args) {
        std::string signature = "(";
        std::vector<jvalue> values;
        for (const Text& a : args) {
            signature += "Ljava/lang/String;";
            jvalue v;
            v.l = javaString(env, a);
            values.push_back(v);
        }
        signature += ")V";
        jmethodID method = env->GetStaticMethodID(helper, name, signature.c_str());
        ASSERT_NE(method, nullptr) << name;
        env->CallStaticVoidMethodA(helper, method, values.data());
        ASSERT_FALSE(env->ExceptionCheck()) << name;
        for (jvalue v : values)
            if (v.l) env->DeleteLocalRef(v.l);
    }

    void answerLater(Text kind, Text value, Text extra) { callWithStrings("answerLater", {kind, value, extra}); }
    void awaitAnswers() { callJava("awaitAnswers", "()V"); }

    std::vector<std::u16string> takeCalls() {
        jmethodID method = env->GetStaticMethodID(helper, "takeCalls", "()[Ljava/lang/String;");
        auto array = static_cast<jobjectArray>(env->CallStaticObjectMethod(helper, method));
        std::vector<std::u16string> out;
        if (env->ExceptionCheck()) {
            env->ExceptionClear();
            ADD_FAILURE() << "takeCalls threw";
            return out;
        }
        for (jsize i = 0; array && i < env->GetArrayLength(array); ++i) {
            auto s = static_cast<jstring>(env->GetObjectArrayElement(array, i));
            out.push_back(units(env, s));
            env->DeleteLocalRef(s);
        }
        if (array) env->DeleteLocalRef(array);
        return out;
    }

    bool lastCallerAlive() {
        jmethodID method = env->GetStaticMethodID(helper, "lastCallerAlive", "()Z");
        const bool alive = env->CallStaticBooleanMethod(helper, method) == JNI_TRUE;
        EXPECT_FALSE(env->ExceptionCheck());
        return alive;
    }

    std::string storedPlayerId() { return platform::KeyValueStore(store.getPath()).getStringForKey("player_id"); }
    void runGameFrame() { platform::Director::getInstance()->mainLoop(platform::Director::kFrameTime); }
};

} // namespace

TEST_F(JavaHostTest, EachCallArrivesWithItsArguments) {
    struct Case {
        const char* what;
        std::function<void()> call;
        std::vector<std::u16string> arrives;
    };
    const Case cases[] = {
        {"analytics", [] { PCTrackEvent("theme_changed", "{\"color\":\"dark\"}"); },
         {u"trackEvent|theme_changed|{\"color\":\"dark\"}"}},
        {"a name beyond the BMP", [] { PCTrackEvent(u8"won 🎉 für Zoë 名", u8"{\"by\":\"😀\"}"); },
         {u"trackEvent|won 🎉 für Zoë 名|{\"by\":\"😀\"}"}},
        {"a stray byte", [] { PCTrackEvent("bad\xFF" "byte", ""); }, {u"trackEvent|bad\uFFFDbyte|"}},
        {"rate", [] { PCRateApp("home_screen"); },
         {u"trackEvent|rate_app|{\"triggered_by\":\"home_screen\"}", u"rateApp"}},
        {"share", [] { PCShare(); }, {u"trackEvent|share_app|", u"shareApp"}},
        {"more apps", [] { PCMoreApps(); }, {u"trackEvent|more_apps|", u"moreApps"}},
        {"country", [] { PCGetCountryCode(); }, {u"getCountryCode"}},
        {"request", [] { PCFirebaseRequest("server", "", u8"ü"); }, {u"firebaseRequest|server||ü"}},
    };
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(takeCalls(), c.arrives) << c.what;
    }
}

TEST_F(JavaHostTest, CountryCodeComesBackAsUtf8) {
    const std::pair<Text, std::string> cases[] = {
        {u"NZ", "NZ"},
        {u"🇳🇿", u8"🇳🇿"},  // regional indicators: two characters outside the BMP
        {u"\xD83C", "\xEF\xBF\xBD"},  // half a pair
        {std::nullopt, ""},
    };
    for (const auto& [java, expected] : cases) {
        callWithStrings("setCountryCode", {java});
        EXPECT_EQ(PCGetCountryCode(), expected);
    }
}

TEST_F(JavaHostTest, AnswersReachTheGameThreadAndEndAsTheDesktopHostsDo) {
    callWithStrings("setAnswer", {u"server", u"ws://10.0.0.7:9000"});
    callWithStrings("setAnswer", {u"userId", u"player-🎉"});
    store.setStringForKey("player_id", "before");
    store.flush();

    PCFirebaseRequest("server", "", "");
    PCFirebaseRequest("userId", "", "");
    awaitAnswers();
    EXPECT_TRUE(endPoints.empty()) << "answered on the app's thread, so nothing until the game's frame";
    EXPECT_EQ(storedPlayerId(), "before");

    runGameFrame();
    EXPECT_EQ(endPoints, std::vector<std::string>{"ws://10.0.0.7:9000"});
    EXPECT_EQ(endPointThreads, std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(notifications, std::vector<std::string>{"EVENT_MP_SERVER_FOUND"});
    EXPECT_EQ(storedPlayerId(), u8"player-🎉") << "stored and flushed";
}

TEST_F(JavaHostTest, OddAnswersDoNoHarm) {
    store.setStringForKey("player_id", "kept");
    store.flush();
    const Text answers[][3] = {
        {std::nullopt, u"x", std::nullopt},
        {u"userId", std::nullopt, std::nullopt},  // no value: not an id of ""
        {std::nullopt, std::nullopt, std::nullopt},
        {u"config", u"v", std::nullopt},
        {u"Server", u"ws://elsewhere:1", u""},
        {u"", u"v", u""},
    };
    for (const auto& a : answers) answerLater(a[0], a[1], a[2]);
    awaitAnswers();
    runGameFrame();
    EXPECT_EQ(storedPlayerId(), "kept");
    EXPECT_TRUE(endPoints.empty());
    EXPECT_TRUE(notifications.empty());

    answerLater(u"userId", u"a\xD800z", std::nullopt);  // a lone surrogate, a null extra
    awaitAnswers();
    runGameFrame();
    EXPECT_EQ(storedPlayerId(), "a\xEF\xBF\xBDz");
}

TEST_F(JavaHostTest, AThreadTheVmHasNotSeenIsAttachedAndLeavesWhenItEnds) {
    std::thread worker([] { PCTrackEvent("from_worker", ""); });
    worker.join();
    EXPECT_EQ(takeCalls(), std::vector<std::u16string>{u"trackEvent|from_worker|"});
    EXPECT_FALSE(lastCallerAlive()) << "the Java side still lists the finished thread";
}

TEST_F(JavaHostTest, AHostMethodThatThrowsIsClearedAndTheNextCallWorks) {
    PCTrackEvent("throw", "");
    PCShare();
    EXPECT_EQ(takeCalls(),
              (std::vector<std::u16string>{u"trackEvent|throw|", u"trackEvent|share_app|", u"shareApp"}));
}

TEST_F(JavaHostTest, TenThousandCallsLeaveTheLocalReferenceTableAsItWas) {
    callJava("setRecording", "(Z)V", {jvalue{JNI_FALSE}});
    const long before = localReferences();
    ASSERT_GE(before, 0);
    jstring probe = env->NewStringUTF("probe");  // the count sees one reference more
    EXPECT_EQ(localReferences(), before + 1);
    env->DeleteLocalRef(probe);

    for (int i = 0; i < 10000; ++i) {
        PCTrackEvent(u8"tap 🎉", "{\"n\":1}");
        PCShare();
        EXPECT_EQ(PCGetCountryCode(), "NZ");
        PCFirebaseRequest("config", "a", "b");
    }
    EXPECT_EQ(localReferences(), before);
}
