// The companion DLL that the update server delivers. It only has to be a real, loadable library with
// an export, so that the launcher's download and signature checks handle the same kind of file as in
// production.
__declspec(dllexport) int kelvra_companion_version(void) {
    return 1;
}
