// Opens a VST3 bundle's shared object the way a Linux host does (dlopen, ModuleEntry,
// GetPluginFactory), lists what the factory says about itself and its classes, and closes it
// again (ModuleExit). Output: one tab-separated record a line; exit code 1 when the module
// cannot be opened or entered.
//
//     vst3-factory-check BUNDLE

#include "pluginterfaces/base/ipluginbase.h"

#include <dlfcn.h>

#include <cstdio>
#include <iostream>
#include <string>

using namespace Steinberg;

namespace
{
    // Folder under Contents that holds the Linux x86-64 shared object; main builds the library
    // path from it.
    constexpr const char* architectureFolder = "x86_64-linux";

    using ModuleEntryFunction = bool (*) (void*);
    using ModuleExitFunction = bool (*)();
    using GetFactoryFunction = IPluginFactory* (PLUGIN_API*)();

    /** Fields joined by tabs, ended by a newline. */
    template <typename... Fields>
    void emit (const Fields&... fields)
    {
        std::string line;
        ((line += std::string (fields) + '\t'), ...);
        // Every call passes at least one field, so the last character is the final tab, which
        // becomes the line's end.
        line.back() = '\n';
        std::cout << line;
    }

    int fail (const std::string& message)
    {
        std::cerr << "vst3-factory-check: " << message << std::endl;
        return 1;
    }

    // The 16 bytes of a class ID as 32 upper-case hex digits in byte order; the cast through
    // unsigned char keeps bytes above 0x7F from sign-extending.
    std::string hex (const TUID id)
    {
        std::string text;

        for (int i = 0; i < 16; ++i)
        {
            char byte[3];
            // Three chars hold two digits and the terminator.
            std::snprintf (byte, sizeof (byte), "%02X", (unsigned) (unsigned char) id[i]);
            text += byte;
        }

        return text;
    }

    /** The module's entry point was called; its exit must be too, whatever happens next. */
    int listFactory (GetFactoryFunction getFactory)
    {
        auto* factory = getFactory();

        if (factory == nullptr)
            return fail ("GetPluginFactory returned nothing");

        PFactoryInfo info {};

        // The factory reference is released on this failure too, before ModuleExit runs in main.
        if (factory->getFactoryInfo (&info) != kResultOk)
        {
            factory->release();
            return fail ("getFactoryInfo failed");
        }

        emit ("vendor", info.vendor);
        emit ("url", info.url);
        emit ("email", info.email);
        emit ("flags", std::to_string (info.flags));

        IPluginFactory2* factory2 = nullptr;
        // A factory without IPluginFactory2 leaves factory2 null; every class is then reported
        // unreadable.
        factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2));
        const auto numClasses = factory->countClasses();
        emit ("classes", std::to_string (numClasses));

        for (int32 i = 0; i < numClasses; ++i)
        {
            PClassInfo2 classInfo {};

            if (factory2 == nullptr || factory2->getClassInfo2 (i, &classInfo) != kResultOk)
            {
                emit ("class", std::to_string (i), "unreadable");
                continue;
            }

            // Category, name, subcategories, vendor, version, SDK version, flags, cardinality,
            // then the class ID in hex.
            emit ("class", std::to_string (i), classInfo.category, classInfo.name, classInfo.subCategories,
                  classInfo.vendor, classInfo.version, classInfo.sdkVersion, std::to_string (classInfo.classFlags),
                  classInfo.cardinality == PClassInfo::kManyInstances ? "many-instances" : std::to_string (classInfo.cardinality),
                  hex (classInfo.cid));
        }

        // The reference from queryInterface is released separately from the factory's own.
        if (factory2 != nullptr)
            factory2->release();

        factory->release();
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: vst3-factory-check BUNDLE");

    const std::string bundle = argv[1];
    // With no slash, npos + 1 wraps to 0 and the whole argument is the stem.
    const auto stem = bundle.substr (bundle.find_last_of ('/') + 1, std::string::npos);
    // "/x/Foo.vst3" gives "Foo"; without ".vst3" the whole stem is kept.
    const auto name = stem.substr (0, stem.rfind (".vst3"));
    // For example "/x/Foo.vst3/Contents/x86_64-linux/Foo.so".
    const auto library = bundle + "/Contents/" + architectureFolder + "/" + name + ".so";

    // RTLD_NOW resolves every symbol at load, so unresolved ones fail here; RTLD_LOCAL keeps the
    // module's symbols out of the global namespace.
    auto* handle = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return fail ("cannot open " + library + ": " + dlerror());

    const auto moduleEntry = reinterpret_cast<ModuleEntryFunction> (dlsym (handle, "ModuleEntry"));
    const auto moduleExit = reinterpret_cast<ModuleExitFunction> (dlsym (handle, "ModuleExit"));
    const auto getFactory = reinterpret_cast<GetFactoryFunction> (dlsym (handle, "GetPluginFactory"));

    // All three exports are reported before any is required, so one run lists every missing one.
    emit ("export", "ModuleEntry", moduleEntry != nullptr ? "present" : "missing");
    emit ("export", "ModuleExit", moduleExit != nullptr ? "present" : "missing");
    emit ("export", "GetPluginFactory", getFactory != nullptr ? "present" : "missing");

    if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr)
    {
        dlclose (handle);
        return fail ("the module lacks a VST3 entry point");
    }

    if (! moduleEntry (handle))
    {
        dlclose (handle);
        return fail ("ModuleEntry refused");
    }

    emit ("module-entry", "ok");
    const auto result = listFactory (getFactory);
    // ModuleExit runs whatever listFactory returned.
    const auto exited = moduleExit();
    emit ("module-exit", exited ? "ok" : "failed");
    dlclose (handle);

    // A listing failure wins; otherwise a failed ModuleExit still makes the exit code 1.
    return result != 0 ? result : (exited ? 0 : fail ("ModuleExit failed"));
}
