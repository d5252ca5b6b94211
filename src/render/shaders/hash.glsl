// The integer hash every module that wants well-spread random bits shares: a sine hash loses
// its low bits at the higher frequencies on some GPUs, this one does not. Stand-alone compute
// modules get it ahead of their text, the library ahead of common.glsl.
uint pcg(uint v) {
    uint s = v * 747796405u + 2891336453u;
    uint w = ((s >> ((s >> 28u) + 4u)) ^ s) * 277803737u;
    return (w >> 22u) ^ w;
}
