// The repaint rig's moving, reacting character at pixel ratio 2.
import { testReacting } from './repaint-rig.js';

testReacting(2);
