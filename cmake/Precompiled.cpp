// The libraries and the test programs share the precompiled headers of
// otherwise empty libraries built from this file (cmake/PelorinTargets.cmake).
