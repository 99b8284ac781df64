// The parameter information the built VST3 gives a host that reads it itself, as Ardour,
// REAPER and Bitwig do: the module loaded, its component and controller made by its own
// factory and connected, the controller's list read. JUCE's own hosting hides the flags.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <tuple>
#include <chrono>
#include <thread>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace
{
using namespace Steinberg;

std::string utf8 (const Vst::String128 text) { return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text))).toStdString(); }

/** The plug-in's module, component and controller, made and connected as a host makes them. */
struct RawVst3Host
{
    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    /** The host application, under the name it gives the plug-in. */
    struct NamedHost final : Vst::HostApplication
    {
        std::u16string name = u"Driftcoil tests";
        tresult PLUGIN_API getName (Vst::String128 text) override
        {
            std::fill_n (text, 128, 0);
            std::copy_n (name.begin(), std::min<std::size_t> (name.size(), 127), text);
            return kResultOk;
        }
    } host;

    bool open (std::string& error, const std::u16string& hostName = u"Driftcoil tests")
    {
        host.name = hostName;
        const auto binary = juce::File (DRIFTCOIL_TEST_BUNDLE).getChildFile ("Contents/x86_64-linux/Driftcoil.so");
        module = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return (error = dlerror()), false;
        auto* entry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
        auto* getFactory = reinterpret_cast<IPluginFactory* (PLUGIN_API*) ()> (dlsym (module, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || ! entry (module) || (factory = getFactory()) == nullptr)
            return (error = "no module entry or factory"), false;

        for (int32 index = 0; index < factory->countClasses(); ++index)
        {
            PClassInfo info {};
            if (factory->getClassInfo (index, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        }
        if (component == nullptr || component->initialize (&host) != kResultOk)
            return (error = "no component"), false;
        TUID controllerClass {};
        if (component->getControllerClassId (controllerClass) != kResultOk
            || factory->createInstance (controllerClass, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
            || controller == nullptr || controller->initialize (&host) != kResultOk)
            return (error = "no controller"), false;

        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));
        if (componentPoint == nullptr || controllerPoint == nullptr)
            return (error = "no connection points"), false;
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        return true;
    }

    ~RawVst3Host()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        for (FUnknown* object : { static_cast<FUnknown*> (componentPoint), static_cast<FUnknown*> (controllerPoint) })
            if (object != nullptr)
                object->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (module != nullptr)
        {
            if (auto* exit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
                exit();
            dlclose (module);
        }
    }
};

/** A host's component handler that counts what the plug-in asks of it. */
struct CountingHandler final : Vst::IComponentHandler
{
    std::atomic<bool> hostIsSettingState { false };
    std::atomic<int> valueRestartsWhileSettingState { 0 }, valueRestartsAfterwards { 0 };
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (wanted, FUnknown::iid) || FUnknownPrivate::iidEqual (wanted, Vst::IComponentHandler::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if ((flags & Vst::kParamValuesChanged) != 0)
            ++(hostIsSettingState ? valueRestartsWhileSettingState : valueRestartsAfterwards);
        return kResultOk;
    }
};

// A host loading a preset file sets the component's state and then the controller's, and JUCE's
// controller asks the host from inside that call to re-read the values. Ardour 7 hung when asked
// there, and without the request it kept the values from before the preset: Ardour is asked once
// the call has returned (from the plug-in's message thread). Any other host is asked as JUCE asks
// it. Either way the controller takes the state's values.
TEST (Vst3ParameterInfo, SettingTheComponentStateAsksArdourToReadItsValuesOnceTheCallHasReturned)
{
    for (const auto& [hostName, during, afterwards] : { std::tuple { std::u16string (u"Ardour"), 0, 1 },
                                                         std::tuple { std::u16string (u"Another host"), 1, 0 } })
    {
        SCOPED_TRACE (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (hostName.c_str()))));
        RawVst3Host plugin;
        std::string error;
        ASSERT_TRUE (plugin.open (error, hostName)) << error;
        CountingHandler handler;
        ASSERT_EQ (plugin.controller->setComponentHandler (&handler), kResultOk);

        Vst::ParamID response = Vst::kNoParamId;
        for (int32 index = 0; index < plugin.controller->getParameterCount(); ++index)
        {
            Vst::ParameterInfo info {};
            if (plugin.controller->getParameterInfo (index, info) == kResultOk && utf8 (info.title) == "Response")
                response = info.id;
        }
        ASSERT_NE (response, Vst::kNoParamId);

        MemoryStream state;
        ASSERT_EQ (plugin.component->getState (&state), kResultOk);
        int64 start = 0;
        state.seek (0, IBStream::kIBSeekSet, &start);
        handler.hostIsSettingState = true;
        // JUCE answers kNotImplemented (the SDK's base class's answer) once it has taken the values.
        const auto taken = plugin.controller->setComponentState (&state);
        handler.hostIsSettingState = false;
        EXPECT_TRUE (taken == kResultOk || taken == kNotImplemented) << taken;
        EXPECT_NEAR (plugin.controller->getParamNormalized (response), 23.0 / 37.0, 1e-6);

        for (int waited = 0; waited < 50 && handler.valueRestartsAfterwards.load() < afterwards; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        std::this_thread::sleep_for (std::chrono::milliseconds (50)); // nothing more comes
        EXPECT_EQ (handler.valueRestartsWhileSettingState.load() > 0 ? 1 : 0, during);
        EXPECT_EQ (handler.valueRestartsAfterwards.load(), afterwards);
        plugin.controller->setComponentHandler (nullptr);
    }
}

// "Response" is a list of named steps, so hosts automate it in steps and offer its names; no
// other parameter is a list, and every one keeps what JUCE declares (automatable, its steps).
TEST (Vst3ParameterInfo, TheResponseIsAListOfItsStepsAndNothingElseIs)
{
    RawVst3Host plugin;
    std::string error;
    ASSERT_TRUE (plugin.open (error)) << error;

    const auto count = plugin.controller->getParameterCount();
    ASSERT_GE (count, 12);
    int responses = 0;
    for (int32 index = 0; index < count; ++index)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (plugin.controller->getParameterInfo (index, info), kResultOk);
        const auto title = utf8 (info.title);
        const bool listed = (info.flags & Vst::ParameterInfo::kIsList) != 0;
        if (title == "Response")
        {
            ++responses;
            EXPECT_TRUE (listed);
            EXPECT_EQ (info.stepCount, 37);
            EXPECT_NE (info.flags & Vst::ParameterInfo::kCanAutomate, 0);
            Vst::String128 text {};
            ASSERT_EQ (plugin.controller->getParamStringByValue (info.id, 0.0, text), kResultOk);
            EXPECT_FALSE (utf8 (text).empty());
        }
        else
        {
            EXPECT_FALSE (listed) << title;
        }
    }
    EXPECT_EQ (responses, 1);

    // The controller the host holds is still the plug-in's in every other respect.
    Vst::IEditController2* second = nullptr;
    EXPECT_EQ (plugin.controller->queryInterface (Vst::IEditController2::iid, reinterpret_cast<void**> (&second)), kResultOk);
    if (second != nullptr)
        second->release();
    FUnknown* identity = nullptr;
    ASSERT_EQ (plugin.controller->queryInterface (FUnknown::iid, reinterpret_cast<void**> (&identity)), kResultOk);
    Vst::IEditController* again = nullptr;
    ASSERT_EQ (identity->queryInterface (Vst::IEditController::iid, reinterpret_cast<void**> (&again)), kResultOk);
    EXPECT_EQ (again, plugin.controller);
    again->release();
    identity->release();
}
} // namespace
