// The test programs share the precompiled header of this otherwise empty
// library (cmake/PelorinTargets.cmake).
