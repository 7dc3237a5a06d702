#pragma once

/** What a host must see of the built bundle, and where the tests find it and the tools. */
namespace PluginIdentity
{
    inline constexpr const char* name = "Sonvale Voice";
    inline constexpr const char* vendor = "Vidiviv Ozirovo";
    inline constexpr const char* version = "0.1.0";
    inline constexpr const char* subCategory = "Fx";

    inline constexpr const char* bundle = SONVALE_BUNDLE;
    inline constexpr const char* hostTool = SONVALE_HOST_TOOL;
    inline constexpr const char* factoryCheck = SONVALE_FACTORY_CHECK;
    inline constexpr const char* fftNeighbour = SONVALE_FFT_NEIGHBOUR;
}
