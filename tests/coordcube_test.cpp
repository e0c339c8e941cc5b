// Tests of the coordcube module.
