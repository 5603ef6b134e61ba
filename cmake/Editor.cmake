# Filled in as the project grows.
include (cmake/NativeDrag.cmake)
