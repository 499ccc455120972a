// The entry of the game's native library when the Java app loads it: the app's host class
// becomes the game's host.
#include "platform/host/jni/JniHost.h"

#include <memory>

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    platform::HostBridge::setInstance(std::make_unique<platform::JniHost>(vm, platform::gameThreadPoster()));
    return JNI_VERSION_1_6;
}
