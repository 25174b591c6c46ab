/* A library with the right file name but almost none of the exports. */
__attribute__((visibility("default"))) int GetDeviceType(int device, int* type) {
    (void)device;
    *type = 1;
    return 1;
}
