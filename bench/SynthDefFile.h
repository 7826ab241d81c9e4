#pragma once

#include <string>

// scsynth's compiled synth definitions (file format version 2), written by
// hand so that the benchmarks need no sclang: the one voice they compare
// with a pad, PlayBuf at a rate -> Pan2 -> Out, with the controls bufnum,
// rate, pan and amp.
//
// loop: a looping voice that plays until freed; otherwise a one-shot that
// frees itself at the sample's end (doneAction 2). bus: the audio bus it
// writes to (0 is the first hardware output).
std::string padVoiceDefinition(const std::string& name, bool loop, int bus);

// A definition file holding the definitions given, for /d_recv.
std::string synthDefinitionFile(const std::string& definition1, const std::string& definition2);
