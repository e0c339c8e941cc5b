// Tests of the cubiecube module.
